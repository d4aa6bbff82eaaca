# Empty compiler generated dependencies file for zeilomat.
# This may be replaced when dependencies are built.
