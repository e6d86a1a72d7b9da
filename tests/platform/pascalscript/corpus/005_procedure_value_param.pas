procedure Show(n: Integer);
begin
  n := n + 1;
  Print(n);
end;
var k: Integer;
begin
  k := 5;
  Show(k);
  Print(k);
end.
