#ifndef KORDO_MULTIDIMENSIONAL_API_TABLE_HPP
#define KORDO_MULTIDIMENSIONAL_API_TABLE_HPP

// The pieces from which the families of one to eight dimensions are
// produced, so that each family is written once.

//! KORDO_DIMENSION_PARAMETERS_N: the C parameters of N dimensions,
//! innermost first.
#define KORDO_DIMENSION_PARAMETERS_1 long dim1size, long dim1start, long dim1end
#define KORDO_DIMENSION_PARAMETERS_2 KORDO_DIMENSION_PARAMETERS_1, long dim2size, long dim2start, long dim2end
#define KORDO_DIMENSION_PARAMETERS_3 KORDO_DIMENSION_PARAMETERS_2, long dim3size, long dim3start, long dim3end
#define KORDO_DIMENSION_PARAMETERS_4 KORDO_DIMENSION_PARAMETERS_3, long dim4size, long dim4start, long dim4end
#define KORDO_DIMENSION_PARAMETERS_5 KORDO_DIMENSION_PARAMETERS_4, long dim5size, long dim5start, long dim5end
#define KORDO_DIMENSION_PARAMETERS_6 KORDO_DIMENSION_PARAMETERS_5, long dim6size, long dim6start, long dim6end
#define KORDO_DIMENSION_PARAMETERS_7 KORDO_DIMENSION_PARAMETERS_6, long dim7size, long dim7start, long dim7end
#define KORDO_DIMENSION_PARAMETERS_8 KORDO_DIMENSION_PARAMETERS_7, long dim8size, long dim8start, long dim8end

//! KORDO_DIMENSION_TRIPLES_N: the initialiser of a long[N][3] holding those
//! parameters, innermost first.
#define KORDO_DIMENSION_TRIPLES_1 {dim1size, dim1start, dim1end}
#define KORDO_DIMENSION_TRIPLES_2 KORDO_DIMENSION_TRIPLES_1, {dim2size, dim2start, dim2end}
#define KORDO_DIMENSION_TRIPLES_3 KORDO_DIMENSION_TRIPLES_2, {dim3size, dim3start, dim3end}
#define KORDO_DIMENSION_TRIPLES_4 KORDO_DIMENSION_TRIPLES_3, {dim4size, dim4start, dim4end}
#define KORDO_DIMENSION_TRIPLES_5 KORDO_DIMENSION_TRIPLES_4, {dim5size, dim5start, dim5end}
#define KORDO_DIMENSION_TRIPLES_6 KORDO_DIMENSION_TRIPLES_5, {dim6size, dim6start, dim6end}
#define KORDO_DIMENSION_TRIPLES_7 KORDO_DIMENSION_TRIPLES_6, {dim7size, dim7start, dim7end}
#define KORDO_DIMENSION_TRIPLES_8 KORDO_DIMENSION_TRIPLES_7, {dim8size, dim8start, dim8end}

//! Expands DEFINE(N, arguments...) for N from 1 to 8.
#define KORDO_FOR_EACH_DIMENSION_COUNT(DEFINE, ...) \
	DEFINE(1, __VA_ARGS__) DEFINE(2, __VA_ARGS__) DEFINE(3, __VA_ARGS__) DEFINE(4, __VA_ARGS__) \
	DEFINE(5, __VA_ARGS__) DEFINE(6, __VA_ARGS__) DEFINE(7, __VA_ARGS__) DEFINE(8, __VA_ARGS__)

#endif // KORDO_MULTIDIMENSIONAL_API_TABLE_HPP
