# The contract of the platform layer: the bodies that the simulated machine
# passes natively run against the real Win32 layer, on the two X servers
# (the dummy driver's output with an EDID).
set(_ov_contract_setup
  wine reg add "HKCU\\Software\\OvTest" /v Text /t REG_SZ /d hello /f
  && wine reg add "HKCU\\Software\\OvTest" /v Number /t REG_DWORD /d 7 /f)
ov_wine_scenario(contract-xvfb "Real/PlatformContract.*/xvfb"
  SETUP ${_ov_contract_setup})
ov_wine_scenario(contract-xorg-dummy "Real/PlatformContract.*/xorg_dummy"
  DISPLAY xorg-dummy
  XSETUP python3 ${CMAKE_SOURCE_DIR}/scripts/x-set-edid.py DUMMY0 ${CMAKE_SOURCE_DIR}/examples/edid/nec-pa272w.bin
  SETUP ${_ov_contract_setup})
