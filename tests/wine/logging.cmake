# The real logging library beside the test program.
ov_wine_scenario(logging "LoggingWine.*")
