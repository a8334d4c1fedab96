#ifndef KORDO_MULTIDIMENSIONAL_API_TRAVERSAL_HPP
#define KORDO_MULTIDIMENSIONAL_API_TRAVERSAL_HPP

// Cutting an array section of one to eight dimensions into linear pieces.
//
// The walk takes the dimensions outermost first.  While the dimension just
// inside the current one is covered whole, the two merge into one measured
// in the inner one's units, so a contiguous section stays a single piece;
// otherwise the walk visits the indexes of the current dimension in
// increasing order and continues inside each from its own offset.  What is
// left at the end, one dimension, is handed to the visitor with the offset
// of its row: the visitor decides what a piece is (a linear access, a
// reduction row).  No memory is allocated; the recursion is at most one
// level per dimension.
//
// The program's dimensions are 32 bits wide on the target, and their
// products (strides, merged extents, offsets) pass 32 bits with ordinary
// arrays.  Everything here is computed in 64 bits and checked: a negative
// size or a product that does not fit is reported to the visitor, which
// ends the run, instead of wrapping to a region the program never named.

#include <cstddef>
#include <cstdint>

namespace MultidimensionalAPITraversal {
	//! One dimension of a section: its extent and the covered indexes
	//! [_start, _end), in units of the dimension inside it (bytes for the
	//! innermost).
	struct Dimension {
		int64_t _size;
		int64_t _start;
		int64_t _end;

		bool isFullyCovered() const
		{
			return (_start == 0) && (_end == _size);
		}
	};

	//! a * b, false when it does not fit in 64 bits.
	inline bool multiply(int64_t a, int64_t b, int64_t &product)
	{
		return !__builtin_mul_overflow(a, b, &product);
	}

	//! a + b, false when it does not fit in 64 bits.
	inline bool add(int64_t a, int64_t b, int64_t &sum)
	{
		return !__builtin_add_overflow(a, b, &sum);
	}

	namespace Detail {
		// dimensions[0 .. count) outermost first; offset in bytes from the
		// section's base.
		template <typename Visitor>
		void walk(const Dimension *dimensions, size_t count, int64_t offset, Visitor &visitor)
		{
			Dimension current = dimensions[0];
			bool merged = false;
			while ((count > 1) && dimensions[1].isFullyCovered()) {
				const Dimension &inner = dimensions[1];
				Dimension mergedDimension;
				if (!multiply(current._size, inner._size, mergedDimension._size)
					|| !multiply(current._start, inner._size, mergedDimension._start)
					|| !multiply(current._end, inner._size, mergedDimension._end)
				) {
					visitor.overflow();
					return;
				}
				current = mergedDimension;
				merged = true;
				dimensions++;
				count--;
			}

			if (count == 1) {
				visitor.piece(offset, current, merged);
				return;
			}

			int64_t stride = 1;
			for (size_t i = 1; i < count; i++) {
				if (!multiply(stride, dimensions[i]._size, stride)) {
					visitor.overflow();
					return;
				}
			}

			for (int64_t index = current._start; index < current._end; index++) {
				int64_t rowOffset;
				if (!multiply(index, stride, rowOffset) || !add(offset, rowOffset, rowOffset)) {
					visitor.overflow();
					return;
				}
				walk(dimensions + 1, count - 1, rowOffset, visitor);
			}
		}
	}

	//! Walks the section of count dimensions given outermost first (the
	//! program passes them innermost first: see forEachPiece), calling
	//! visitor.piece(offset, dimension, merged) for every linear piece in
	//! increasing address order, the outermost index varying slowest: offset
	//! is the byte offset of the piece's row from the section's base,
	//! dimension the piece's innermost dimension, in bytes, and merged tells
	//! whether outer dimensions were merged into it.  A negative
	//! size is reported through visitor.negativeSize(dimension number from
	//! the innermost, size) before anything is visited; an overflow through
	//! visitor.overflow().  Both must not return.
	template <typename Visitor>
	void walk(const Dimension *outermostFirst, size_t count, Visitor &visitor)
	{
		for (size_t i = 0; i < count; i++) {
			if (outermostFirst[i]._size < 0) {
				visitor.negativeSize(count - i, outermostFirst[i]._size);
				return;
			}
		}
		Detail::walk(outermostFirst, count, 0, visitor);
	}

	//! The program's form: N dimensions as N triples of (size, start, end),
	//! innermost first.
	template <size_t N, typename Visitor>
	void forEachPiece(const long (&innermostFirst)[N][3], Visitor &visitor)
	{
		static_assert((N >= 1) && (N <= 8), "sections have one to eight dimensions");
		Dimension outermostFirst[N];
		for (size_t i = 0; i < N; i++) {
			const long *triple = innermostFirst[N - 1 - i];
			outermostFirst[i] = Dimension {(int64_t) triple[0], (int64_t) triple[1], (int64_t) triple[2]};
		}
		walk(outermostFirst, N, visitor);
	}
}

#endif // KORDO_MULTIDIMENSIONAL_API_TRAVERSAL_HPP
