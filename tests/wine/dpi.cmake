# Display scale through the real layer at Wine's DPI settings.
ov_wine_scenario(dpi-96 "DisplayScaleWine.*:DynamicLibraryWine.*")
ov_wine_scenario(dpi-120 "DisplayScaleWine.RealLayerReportsTheConfiguredDpi"
  SETUP wine reg add "HKCU\\Control Panel\\Desktop" /v LogPixels /t REG_DWORD /d 120 /f)
ov_wine_scenario(dpi-144 "DisplayScaleWine.RealLayerReportsTheConfiguredDpi"
  SETUP wine reg add "HKCU\\Control Panel\\Desktop" /v LogPixels /t REG_DWORD /d 144 /f)
ov_wine_scenario(dpi-scaling-off "DisplayScaleWine.ScalingOffInTheRegistryGivesTheFlag"
  SETUP wine reg add "HKCU\\Software\\Microsoft\\Windows\\DWM" /v UseDpiScaling /t REG_DWORD /d 0 /f)
