# Empty compiler generated dependencies file for kettlebrim-bench.
# This may be replaced when dependencies are built.
