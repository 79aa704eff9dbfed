# Display enumeration on Wine's own answers.
ov_wine_scenario(display-xvfb "WineScreens.XvfbGivesOneScreenAsTheSystemReportsIt")
ov_wine_scenario(display-two-outputs "WineScreens.TwoOutputsSideBySide"
  DISPLAY xorg-dummy
  XSETUP xrandr --addmode DUMMY1 1024x768
      && xrandr --output DUMMY1 --mode 1024x768 --right-of DUMMY0)
ov_wine_scenario(display-mirror "WineScreens.SameAsGivesAMirrorPair"
  DISPLAY xorg-dummy
  XSETUP xrandr --addmode DUMMY1 1920x1080
      && xrandr --output DUMMY1 --mode 1920x1080 --same-as DUMMY0)
ov_wine_scenario(display-dpi-144 "WineScreens.LogPixelsGiveTheScale"
  SETUP wine reg add "HKCU\\Control Panel\\Desktop" /v LogPixels /t REG_DWORD /d 144 /f)
