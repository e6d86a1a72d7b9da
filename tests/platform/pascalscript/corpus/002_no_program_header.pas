begin
  Print('no header');
end.
