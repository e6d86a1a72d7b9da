// @limits elements=1000
var a: array of Integer;
begin
  SetLength(a, 1000);
  Print(Length(a));
  SetLength(a, 1001);
end.
