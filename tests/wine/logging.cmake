# The real logging library beside the test program.
ov_wine_scenario(logging "LoggingWine.*")
# Where the library looks for it: a program started from a folder that holds
# a libtolvane2.dll does not load that one, and loads one beside itself.
ov_wine_scenario(logging-search "LoggingWine.PlantedInTheCurrentFolderIsNotLoaded")
