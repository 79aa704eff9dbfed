# ovinfo against Wine's own answers: dump-machine then --machine shows the
# same screens; gamma commands on the dummy driver, which has a ramp.
ov_wine_scenario(ovinfo-xvfb "WineOvinfo.DumpedMachineShowsTheSameScreens")
ov_wine_scenario(ovinfo-two-outputs "WineOvinfo.DumpedMachineShowsTheSameScreens"
  DISPLAY xorg-dummy
  XSETUP xrandr --addmode DUMMY1 1024x768
      && xrandr --output DUMMY1 --mode 1024x768 --right-of DUMMY0)
ov_wine_scenario(ovinfo-gamma "WineOvinfo.GammaRampsOnTheDummyDriver"
  DISPLAY xorg-dummy)
