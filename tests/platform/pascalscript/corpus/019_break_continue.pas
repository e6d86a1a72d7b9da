var i: Integer; s: String;
begin
  for i := 1 to 10 do
  begin
    if i mod 2 = 0 then Continue;
    if i > 7 then Break;
    s := s + IntToStr(i);
  end;
  Print(s);
  i := 0;
  while True do
  begin
    Inc(i);
    if i = 4 then Break;
  end;
  Print(i);
  repeat
    Inc(i);
    if i < 8 then Continue;
    Break;
  until False;
  Print(i);
end.
