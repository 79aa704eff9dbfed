# ovinfo against Wine's own answers: dump-machine then --machine shows the
# same screens; gamma commands on the dummy driver, which has a ramp.
ov_wine_scenario(ovinfo-xvfb "WineOvinfo.DumpedMachineShowsTheSameScreens")
ov_wine_scenario(ovinfo-two-outputs "WineOvinfo.DumpedMachineShowsTheSameScreens"
  DISPLAY xorg-dummy
  XSETUP xrandr --addmode DUMMY1 1024x768
      && xrandr --output DUMMY1 --mode 1024x768 --right-of DUMMY0)
ov_wine_scenario(ovinfo-gamma "WineOvinfo.GammaRampsOnTheDummyDriver"
  DISPLAY xorg-dummy)
# An X output with an EDID, which Wine copies into the device registry:
# dump-machine writes the raw value.
ov_wine_scenario(ovinfo-registry-edid "WineOvinfo.DumpHoldsTheRegistryEdid"
  DISPLAY xorg-dummy
  XSETUP python3 ${CMAKE_SOURCE_DIR}/scripts/x-set-edid.py DUMMY0 ${CMAKE_SOURCE_DIR}/examples/edid/nec-pa272w.bin)
# The ramp round trip and calibration curves from profiles on two screens
# (one X screen's ramp behind both adapters).
ov_wine_scenario(ovinfo-calibration "WineOvinfo.RampRoundTripOnTheDummyDriver:WineOvinfo.CalibrationLoadVerifyResetOnTwoScreens"
  DISPLAY xorg-dummy
  XSETUP xrandr --addmode DUMMY1 1024x768
      && xrandr --output DUMMY1 --mode 1024x768 --right-of DUMMY0)
