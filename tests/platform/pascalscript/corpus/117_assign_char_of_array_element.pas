var
  a: array of string;
  f: array[1..2] of string;
  m: array of array of string;
begin
  SetLength(a, 2);
  a[0] := 'abc';
  a[1] := 'xyz';
  a[0][1] := 'R';
  a[1][3] := 'Q';
  Print(a[0]);
  Print(a[1]);
  f[2] := 'hello';
  f[2][1] := 'j';
  Print(f[2]);
  SetLength(m, 1);
  SetLength(m[0], 1);
  m[0][0] := 'dog';
  m[0][0][3] := 't';
  Print(m[0][0]);
  a[0][4] := 'x';
end.
