namespace zelka_shell_placeholder { int unused = 0; }
