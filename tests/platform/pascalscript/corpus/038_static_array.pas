var a: array[1..3] of String; b: array[1..3] of String; i: Integer;
begin
  a[1] := 'x'; a[2] := 'y'; a[3] := 'z';
  b := a;
  b[1] := 'changed';
  for i := 1 to 3 do Print(a[i] + b[i]);
  Print(Length(a));
end.
