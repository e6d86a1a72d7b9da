var s: String; a: array of Integer;
begin
  s := 'abc';
  Print(s[3]);
  SetLength(a, 2);
  a[2] := 1;
end.
