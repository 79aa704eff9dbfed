# EDID sources on Wine's own answers: a management service without the
# monitor class, and a configuration manager that refuses connections.
ov_wine_scenario(edid-sources "WineWmi.*:WineDeviceSetup.*")
# An X output whose EDID property Wine copies into the monitor's registry value.
ov_wine_scenario(edid-x-output "WineOutputEdid.*"
  XSETUP python3 ${CMAKE_SOURCE_DIR}/scripts/x-set-edid.py all
      ${CMAKE_SOURCE_DIR}/tests/data/edid-corpus/bin/bhw-AMT2380-4070F3F16191.bin)
