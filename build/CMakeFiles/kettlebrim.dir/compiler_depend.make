# Empty compiler generated dependencies file for kettlebrim.
# This may be replaced when dependencies are built.
