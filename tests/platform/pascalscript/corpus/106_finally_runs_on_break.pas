var i: Integer;
begin
  for i := 1 to 3 do
  begin
    try
      if i = 2 then Break;
      Print(i);
    finally
      Print('finally ' + IntToStr(i));
    end;
  end;
end.
