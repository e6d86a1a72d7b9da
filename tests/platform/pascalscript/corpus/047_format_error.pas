begin
  Print(Format('%d', ['text']));
end.
