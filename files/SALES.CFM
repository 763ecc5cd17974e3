* Chart format: a marker chart of the sample's units (295 to 560) on a
* fixed y scale, without grid lines.
TITLE Units sold by month
YTITLE Units
YSCALE 250 50 600
TYPE MARKER
GRID OFF
SERIES 1 MARKER 9 COLOUR 14
SERIES 2 MARKER 7 COLOUR 11
