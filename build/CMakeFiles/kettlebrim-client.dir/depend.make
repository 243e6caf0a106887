# Empty dependencies file for kettlebrim-client.
# This may be replaced when dependencies are built.
