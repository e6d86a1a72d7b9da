var i: Integer; s: String; d: Double; b: Boolean; v: Variant;
begin
  Print(i); Print('[' + s + ']'); Print(d); Print(b); Print(VarIsEmpty(v));
end.
