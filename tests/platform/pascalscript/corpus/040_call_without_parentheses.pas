function Answer: Integer;
begin
  Result := 42;
end;
procedure Hello;
begin
  Print('hello');
end;
begin
  Hello;
  Hello();
  Print(Answer + 1);
  Print(Answer());
end.
