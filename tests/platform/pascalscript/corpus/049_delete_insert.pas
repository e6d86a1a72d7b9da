var s: String;
begin
  s := 'Hello World';
  Delete(s, 6, 6);
  Print(s);
  Insert(' there', s, 6);
  Print(s);
  Insert('>', s, 1);
  Print(s);
  Delete(s, 100, 1);
  Print(s);
end.
