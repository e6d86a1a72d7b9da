var v: Variant;
begin
  v := Lookup(5);
end.
