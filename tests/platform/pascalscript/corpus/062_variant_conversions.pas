var v: Variant; i: Integer; s: String; d: Double;
begin
  v := '12';
  i := v;
  Print(i + 1);
  v := 3.5;
  s := v;
  Print(s);
  v := True;
  s := v;
  Print(s);
  v := 7;
  d := v / 2;
  Print(d);
  v := 'abc' + v;
end.
