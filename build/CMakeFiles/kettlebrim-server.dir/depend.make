# Empty dependencies file for kettlebrim-server.
# This may be replaced when dependencies are built.
