begin
  Print('a');
  if True then Exit;
  Print('b');
end.
