var i: Integer;
begin
  i := 10;
  repeat
    i := i - 3;
  until i < 0;
  Print(i);
end.
