var s: String;
begin
  s := 'a';
  s := Foo(s);
end.
