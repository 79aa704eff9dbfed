# Scenarios of the Wine harness itself.
ov_wine_scenario(smoke "WineSmoke.SetupReachesThePrefixOfTheTest"
  SETUP wine cmd /c "echo ok>C:\\windows\\system32\\spool\\drivers\\color\\ov-smoke.txt")
ov_wine_scenario(smoke-pristine "WineSmoke.ScenariosStartFromAPristinePrefix")
ov_wine_scenario(smoke-two-monitors "WineSmoke.DummyDisplayGivesTwoMonitors"
  DISPLAY xorg-dummy
  XSETUP xrandr --addmode DUMMY1 1024x768
      && xrandr --output DUMMY1 --mode 1024x768 --right-of DUMMY0)
