var m: array[0..1] of array[0..1] of Integer;
begin
  m[0][1] := 5;
  m[1, 0] := 7;
  Print(m[0, 1] + m[1][0]);
end.
