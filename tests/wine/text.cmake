# The text conversions through the real kernel32 functions.
ov_wine_scenario(text "TextWin32.*")
