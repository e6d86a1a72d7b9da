procedure Check(n: Integer);
begin
  if n > 2 then
    raise Exception.Create('too big: ' + IntToStr(n));
end;
var i: Integer;
begin
  for i := 1 to 5 do
  begin
    Check(i);
    Print(i);
  end;
end.
