# Colour profiles and gamma ramps on Wine's own answers.
ov_wine_scenario(color-profile "WineProfile.AProfileIsInstalledAssociatedReplacedAndCleared")
ov_wine_scenario(gamma-xorg "WineGamma.TheDummyDriverTakesRampsWithEightBitPrecision"
  DISPLAY xorg-dummy)
ov_wine_scenario(gamma-xvfb "WineGamma.XvfbHasNoRamp")

# The build number as the system reports it, in both registry views.
set(_ov_version_key "HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion")
foreach(_ov_build 22631 19045)
  set(_ov_setup "")
  foreach(_ov_view 64 32)
    foreach(_ov_value "CurrentBuildNumber ${_ov_build}" "CurrentVersion 10.0" "CSDVersion ''")
      string(REPLACE " " ";" _ov_pair "${_ov_value}")
      list(GET _ov_pair 0 _ov_name)
      list(GET _ov_pair 1 _ov_data)
      string(APPEND _ov_setup
        "wine reg add '${_ov_version_key}' /v ${_ov_name} /t REG_SZ /d ${_ov_data} /f /reg:${_ov_view} && ")
    endforeach()
  endforeach()
  ov_wine_scenario(gamma-build-${_ov_build} "WineGamma.TheBuildNumberOfTheSystemSelectsTheFullScale"
    SETUP sh -c "${_ov_setup}true")
endforeach()
