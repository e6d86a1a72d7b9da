var
  d: array of Integer;
  s: array[2..5] of string;
  m: array[0..1] of array[1..3] of Integer;
  b: Byte;
  t: string;
  c: Char;
  i, sum: Integer;
begin
  Print(Low(Integer));
  Print(High(Integer));
  Print(High(Int64));
  Print(Low(Byte));
  Print(High(Byte));
  Print(High(Word));
  Print(High(Cardinal));
  Print(High(Boolean));
  Print(Ord(High(Char)));
  Print(High(b));
  Print(Low(s));
  Print(High(s));
  Print(High(m));
  Print(Low(m[0]));
  Print(High(m[1]));
  Print(High(d));
  SetLength(d, 4);
  Print(Low(d));
  Print(High(d));
  for i := Low(d) to High(d) do
    d[i] := i * 10;
  sum := 0;
  for i := Low(d) to High(d) do
    sum := sum + d[i];
  Print(sum);
  t := 'abc';
  Print(Low(t));
  Print(High(t));
  Print(High(''));
  c := 'x';
  Print(Ord(Low(c)));
end.
