var a, b: Integer;
begin
  a := 1;
  b := 0;
  Print(a div b);
end.
