// Win32: to be written
