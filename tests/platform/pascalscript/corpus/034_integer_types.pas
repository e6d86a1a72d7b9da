var b: Byte; w: Word; c: Cardinal; i: Integer; i64: Int64;
begin
  b := 255; Inc(b); Print(b);
  w := 65535; w := w + 2; Print(w);
  c := 0; Dec(c); Print(c);
  i := 2147483647; Inc(i); Print(i);
  i64 := 2147483647; i64 := i64 + 1; Print(i64);
end.
