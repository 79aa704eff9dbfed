# EDID sources on Wine's own answers: a management service without the
# monitor class, and a configuration manager that refuses connections.
ov_wine_scenario(edid-sources "WineWmi.*:WineDeviceSetup.*")
