function Sign(x: Integer): String;
begin
  Result := 'zero';
  if x > 0 then
  begin
    Result := 'positive';
    Exit;
  end;
  if x < 0 then Result := 'negative';
end;
begin
  Print(Sign(3)); Print(Sign(-3)); Print(Sign(0));
end.
