var v: Variant; s: String;
begin
  v := Null;
  s := v;
end.
