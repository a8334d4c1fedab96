# Every target of the project builds with -Wall -Wextra and no warnings.
add_compile_options(-Wall -Wextra -Werror)
