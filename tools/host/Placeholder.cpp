namespace zelka_host_placeholder { int unused = 0; }
