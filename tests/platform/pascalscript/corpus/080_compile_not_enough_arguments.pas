begin
  Print(Copy('abc'));
end.
