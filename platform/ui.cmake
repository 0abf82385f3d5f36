# gv_platform: forms, controls and the application object over platform/x11.
