begin
  Print('[' + Trim('  a b  ') + ']');
  Print('[' + TrimLeft('  a b  ') + ']');
  Print('[' + TrimRight('  a b  ') + ']');
  Print('[' + Trim(#9'tab'#13#10) + ']');
end.
