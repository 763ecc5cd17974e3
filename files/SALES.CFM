* Chart format: a marker chart with a fixed y scale and no grid.
TITLE Sales by quarter
YTITLE Sales
YSCALE 0 50 250
TYPE MARKER
GRID OFF
SERIES 1 MARKER 9 COLOUR 14
SERIES 2 MARKER 7 COLOUR 11
