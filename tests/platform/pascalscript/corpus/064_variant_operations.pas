var a, b: Variant;
begin
  a := 'abc'; b := 'def';
  Print(a + b);
  a := 5; b := 2;
  Print(a * b); Print(a / b); Print(a div b);
  a := Null;
  Print(VarIsNull(a + 1));
  Print(a = Null);
  b := '5';
  Print(b = 5);
end.
