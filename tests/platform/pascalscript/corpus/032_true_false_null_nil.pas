var v: Variant;
begin
  Print(True); Print(False);
  v := Null;
  Print(VarIsNull(v));
  v := Nil;
  Print(VarIsNull(v));
  v := 3;
  Print(VarIsNull(v));
end.
